import type { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";

export declare function loadChartLibrary(): {
  Bar: typeof Bar;
  BarChart: typeof BarChart;
  CartesianGrid: typeof CartesianGrid;
  ResponsiveContainer: typeof ResponsiveContainer;
  Tooltip: typeof Tooltip;
  XAxis: typeof XAxis;
  YAxis: typeof YAxis;
};
