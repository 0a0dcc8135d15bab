// The charting library's parts for the Reports chart, taken on the first chart drawn instead of
// at start. Required from this CommonJS file, their CommonJS build is bundled as functions the
// page runs only when called, so the engine neither runs them nor compiles more than their
// outline while the first screen starts.
exports.loadChartLibrary = () => ({
  Bar: require("recharts/lib/cartesian/Bar").Bar,
  BarChart: require("recharts/lib/chart/BarChart").BarChart,
  CartesianGrid: require("recharts/lib/cartesian/CartesianGrid").CartesianGrid,
  ResponsiveContainer: require("recharts/lib/component/ResponsiveContainer").ResponsiveContainer,
  Tooltip: require("recharts/lib/component/Tooltip").Tooltip,
  XAxis: require("recharts/lib/cartesian/XAxis").XAxis,
  YAxis: require("recharts/lib/cartesian/YAxis").YAxis,
});
