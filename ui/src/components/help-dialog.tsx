import { Globe, Mail } from "lucide-react";
import { Dialog, DialogBody, DialogContent, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { PRODUCT_WEBSITE, SUPPORT_EMAIL, websiteHost } from "@/lib/app-config";
import { openLink } from "@/services/links";
import type { MouseEvent } from "react";

function external(url: string) {
  return (e: MouseEvent) => {
    e.preventDefault();
    openLink(url);
  };
}

export function HelpDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[390px]">
        <DialogHeader>
          <DialogTitle>Help</DialogTitle>
        </DialogHeader>
        <DialogBody className="space-y-4 text-[13px] text-ink-2">
          <p>
            Morvale is a modular video ad generator. Combine clips from multiple sections into every possible
            combination.
          </p>
          <div className="space-y-2">
            <a
              href={PRODUCT_WEBSITE}
              target="_blank"
              rel="noreferrer"
              onClick={external(PRODUCT_WEBSITE)}
              className="flex items-center gap-2 text-primary hover:text-primary-soft"
            >
              <Globe className="size-4" />
              {websiteHost(PRODUCT_WEBSITE)}
            </a>
            <a
              href={`mailto:${SUPPORT_EMAIL}`}
              onClick={external(`mailto:${SUPPORT_EMAIL}`)}
              className="flex items-center gap-2 text-primary hover:text-primary-soft">
              <Mail className="size-4" />
              {SUPPORT_EMAIL}
            </a>
          </div>
        </DialogBody>
      </DialogContent>
    </Dialog>
  );
}
