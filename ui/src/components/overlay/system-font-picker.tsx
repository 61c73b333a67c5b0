// Picks an installed font family for a layer. The list is asked for when the
// popover opens and kept page-wide after the first successful answer.
import { useEffect, useRef, useState } from "react";
import { Loader2, Search } from "lucide-react";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { cn } from "@/lib/utils";
import { filterFonts, fontWeightsLabel, quotedFamily } from "@/lib/overlay-editor";
import type { SystemFontFamily } from "@/lib/types";
import { cachedSystemFonts, loadSystemFonts } from "@/stores/system-fonts";

export interface SystemFontPickerProps {
  active: boolean;
  current: SystemFontFamily | null;
  onPick: (family: SystemFontFamily) => void;
}

export function SystemFontPicker({ active, current, onPick }: SystemFontPickerProps) {
  const [open, setOpen] = useState(false);
  const [fonts, setFonts] = useState<SystemFontFamily[] | null>(cachedSystemFonts);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  // Counts openings, so a late answer for an earlier opening changes nothing on screen.
  const opening = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) {
      setQuery("");
      opening.current += 1;
      return;
    }
    opening.current += 1;
    const mine = opening.current;
    if (fonts) return;
    // A late answer of an earlier opening may have filled the cache meanwhile.
    const cached = cachedSystemFonts();
    if (cached) {
      setFonts(cached);
      return;
    }
    loadSystemFonts().then(
      (list) => {
        if (mounted.current && opening.current === mine) {
          setFonts(list);
          setError(null);
        }
      },
      (text: string) => {
        if (mounted.current && opening.current === mine) setError(text);
      },
    );
  };

  const pick = (family: SystemFontFamily) => {
    onPick(family);
    onOpenChange(false);
  };

  const shown = fonts ? filterFonts(fonts, query) : [];
  const label = active && current ? current.family : "Installed font…";

  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <button
          type="button"
          title="Choose a font installed on this computer"
          className={cn(
            "col-span-2 flex h-8 items-center gap-2 rounded-lg border px-2.5 text-left text-[12px]",
            active
              ? "border-primary bg-primary/10 text-primary"
              : "border-white/10 bg-white/[0.03] text-ink-3 hover:text-ink-2",
          )}
          style={current ? { fontFamily: quotedFamily(current.family) } : undefined}
        >
          <Search className="size-3.5 shrink-0" />
          <span className="truncate">{label}</span>
        </button>
      </PopoverTrigger>
      <PopoverContent align="end" className="z-[70] w-[300px] p-0">
        <div className="border-b p-2">
          <input
            autoFocus
            aria-label="Search installed fonts"
            placeholder="Search installed fonts…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                if (shown[0]) pick(shown[0]);
              }
            }}
            className="h-8 w-full rounded-md border bg-white/[0.03] px-2 text-[12.5px] outline-none focus:border-primary/60"
          />
        </div>
        <div className="max-h-[280px] overflow-y-auto p-1" role="listbox" aria-label="Installed fonts">
          {error && <div className="px-2 py-1.5 text-[12px] text-destructive">{error}</div>}
          {!fonts && !error && (
            <div className="flex items-center gap-2 px-2 py-1.5 text-[12px] text-ink-4">
              <Loader2 className="size-3.5 animate-spin" /> Scanning fonts…
            </div>
          )}
          {fonts && shown.length === 0 && <div className="px-2 py-1.5 text-[12px] text-ink-4">No match</div>}
          {shown.map((family) => (
            <button
              key={family.family}
              type="button"
              role="option"
              aria-selected={current?.family === family.family}
              onClick={() => pick(family)}
              className={cn(
                "flex w-full items-center justify-between gap-2 rounded-md px-2 py-1.5 text-left text-[13px] hover:bg-white/[0.06]",
                current?.family === family.family && "bg-primary/10 text-primary",
              )}
            >
              <span className="truncate" style={{ fontFamily: quotedFamily(family.family) }}>
                {family.family}
              </span>
              <span className="shrink-0 font-mono text-[10px] text-ink-5">{fontWeightsLabel(family)}</span>
            </button>
          ))}
        </div>
        <div className="border-t px-3 py-2 text-[10.5px] text-ink-5">
          Rendered from this machine's font files. On another computer the font must be installed too.
        </div>
      </PopoverContent>
    </Popover>
  );
}
