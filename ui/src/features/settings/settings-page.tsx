import type { ReactNode } from "react";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { PageHeader } from "@/components/ui/page-header";
import { ShortcutRow } from "@/components/ui/shortcut-row";
import { databasePath } from "@/lib/bridge";

export const STACK_LINE = "GTK 3 + WebKitGTK + C++ + SQLite + React + TypeScript + Vite";

function InfoLine({ caption, value }: { caption: string; value: string }) {
  return (
    <div>
      <span className="text-muted-foreground">{caption}</span> <span className="font-medium">{value}</span>
    </div>
  );
}

function SettingsCard({ title, className, children }: { title: string; className: string; children: ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle className="text-base">{title}</CardTitle>
      </CardHeader>
      <CardContent className={className}>{children}</CardContent>
    </Card>
  );
}

export function SettingsPage() {
  return (
    <div className="space-y-6">
      <PageHeader title="Sozlamalar" description="Ilova haqida ma'lumot va sozlamalar." />

      <SettingsCard title="Klaviatura yorliqlari" className="space-y-2 text-sm">
        <ShortcutRow keys="Ctrl + Shift + S" label="Timer start/stop (global)" />
        <ShortcutRow keys="Ctrl + Shift + M" label="Manual entry (global)" />
      </SettingsCard>

      <SettingsCard title="Ma'lumotlar bazasi" className="space-y-2 text-sm">
        <div className="text-muted-foreground">Joylashuvi:</div>
        {/* The file the program opened, wherever XDG_DATA_HOME put it. */}
        <code className="block break-all rounded bg-secondary px-2 py-1 text-xs">{databasePath() ?? "noma'lum"}</code>
        <p className="text-xs text-muted-foreground">
          SQLite, lokal, internet talab qilinmaydi. Backup uchun shu faylni nusxa qilib qo'ying.
        </p>
      </SettingsCard>

      <SettingsCard title="Auto-tracker" className="space-y-2 text-sm">
        <div>
          <span className="text-muted-foreground">Status: </span>
          <span className="font-medium text-foreground">o'chirilgan</span>
        </div>
        <p className="text-xs text-muted-foreground">
          Toggle keyingi iteratsiyada qo'shiladi. Yoqilganda har 30 sekundda fonda foreground oyna sarlavhasi yig'iladi
          (screenshot YO'Q, faqat title + exe nomi).
        </p>
      </SettingsCard>

      <SettingsCard title="Ilova haqida" className="space-y-1 text-sm">
        <InfoLine caption="Nomi:" value="Kelvodrim Desktop Tracker" />
        <InfoLine caption="Versiya:" value="0.1.0" />
        <InfoLine caption="Stack:" value={STACK_LINE} />
      </SettingsCard>
    </div>
  );
}
