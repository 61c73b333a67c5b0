// The poster image embedded in every output: a preview with its name, or a button to choose one.
import { ImageIcon, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { fileNameOf, shortenFileName } from "@/lib/format";
import { convertFileSrc } from "@/services/local-files";
import { pickImage } from "@/services/pickers";
import { ChooseFileButton } from "./choose-file-button";

export function PosterImageField({ path, onChange }: { path: string | null; onChange: (path: string | null) => void }) {
  const choose = async () => {
    const picked = await pickImage();
    if (picked) onChange(picked);
  };
  const posterName = path ? fileNameOf(path) : "";
  return (
    <>
      {path ? (
        <div className="flex items-center gap-3">
          <div className="relative aspect-video w-24 shrink-0 overflow-hidden rounded-md bg-black">
            <img src={convertFileSrc(path)} alt="Thumbnail" className="size-full object-cover" />
            <button
              type="button"
              title="Remove thumbnail"
              aria-label="Remove thumbnail"
              onClick={() => onChange(null)}
              className="absolute top-1 right-1 flex size-5 items-center justify-center rounded-full bg-black/70 text-ink-2 hover:text-destructive"
            >
              <X className="size-3" />
            </button>
          </div>
          <div className="min-w-0 space-y-1">
            <div className="truncate text-[12.5px]" title={posterName}>
              {shortenFileName(posterName)}
            </div>
            <Button variant="link" size="xs" className="px-0" onClick={choose}>
              Change image
            </Button>
          </div>
        </div>
      ) : (
        <ChooseFileButton icon={ImageIcon} label="Select thumbnail image" onClick={choose} />
      )}
      <p className="text-[11.5px] text-ink-5">
        Embedded as a poster image in all generated videos. JPG or PNG recommended.
      </p>
    </>
  );
}
