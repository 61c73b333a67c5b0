// The preview stage: the target frame's aspect, the clip's thumbnail (or a
// placeholder) behind it, and the current variant's layers, draggable.
import { useRef } from "react";
import { Film, Layers } from "lucide-react";
import { convertFileSrc } from "@/services/local-files";
import { useStageSize } from "@/hooks/use-stage-size";
import { boxLineStyle, layerPreviewStyle } from "@/lib/overlay";
import { dragCoordinate } from "@/lib/overlay-editor";
import type { TextOf } from "@/hooks/use-shown-texts";
import type { ScaleMode, TextLayer, TextVariant } from "@/lib/types";

export interface OverlayStageProps {
  kind: "clip" | "section";
  thumbnail: string | undefined;
  targetWidth: number;
  targetHeight: number;
  scaleMode: ScaleMode;
  variants: TextVariant[];
  variant: TextVariant | null;
  selectedLayerId: string | null;
  onSelectLayer: (layerId: string | null) => void;
  onChange: (variants: TextVariant[]) => void;
  /** A layer's text as the stage shows it now, which may trail the layer's own while typing goes on. */
  textOf: TextOf;
}

const SELECTED_OUTLINE = "1px dashed rgba(232,123,53,0.9)";

export function OverlayStage(props: OverlayStageProps) {
  const { kind, thumbnail, targetWidth, targetHeight, scaleMode, variant, selectedLayerId } = props;
  const areaRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  // The settings do not bound the size fields; a stage needs a positive aspect.
  const aspect = targetWidth > 0 && targetHeight > 0 ? targetWidth / targetHeight : 16 / 9;
  const { w, h } = useStageSize(areaRef, aspect);

  const startDrag = (layer: TextLayer) => (e: React.PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    e.stopPropagation();
    props.onSelectLayer(layer.id);
    const stage = stageRef.current?.getBoundingClientRect();
    if (!variant || !stage || stage.width <= 0 || stage.height <= 0) return;
    // Every move replaces this layer's position in the list as it was at the press.
    const atPress = props.variants;
    const startX = e.clientX;
    const startY = e.clientY;
    const element = e.currentTarget;
    element.setPointerCapture?.(e.pointerId);
    const onMove = (m: PointerEvent) => {
      const x = dragCoordinate(layer.x, ((m.clientX - startX) / stage.width) * 100);
      const y = dragCoordinate(layer.y, ((m.clientY - startY) / stage.height) * 100);
      props.onChange(
        atPress.map((v) =>
          v.id !== variant.id ? v : { ...v, layers: v.layers.map((l) => (l.id === layer.id ? { ...l, x, y } : l)) },
        ),
      );
    };
    const onEnd = () => {
      element.removeEventListener("pointermove", onMove);
      element.removeEventListener("pointerup", onEnd);
      element.removeEventListener("pointercancel", onEnd);
    };
    element.addEventListener("pointermove", onMove);
    element.addEventListener("pointerup", onEnd);
    element.addEventListener("pointercancel", onEnd);
  };

  return (
    <div ref={areaRef} className="mv-grid flex min-w-0 flex-1 flex-col items-center justify-center p-[26px]">
      <div
        ref={stageRef}
        data-testid="overlay-stage"
        className="relative overflow-hidden rounded-[10px] border border-white/10 bg-black"
        style={{ width: w, height: h }}
        onPointerDown={() => props.onSelectLayer(null)}
      >
        {kind === "clip" && thumbnail ? (
          <img
            src={convertFileSrc(thumbnail)}
            alt=""
            draggable={false}
            className={scaleMode === "cover" ? "size-full object-cover" : "size-full object-contain"}
          />
        ) : kind === "clip" ? (
          <div className="flex size-full items-center justify-center bg-[linear-gradient(135deg,#17171a,#0b0b0c)]">
            <Film className="size-8 text-ink-6" />
          </div>
        ) : (
          <div className="mv-grid flex size-full flex-col items-center justify-center gap-2 text-ink-5">
            <Layers className="size-7" />
            <span className="text-[12px]">drawn on every clip in this section</span>
          </div>
        )}
        {variant?.layers.map((layer) => {
          const text = props.textOf(layer);
          return (
            <div
              key={layer.id}
              data-testid="stage-layer"
              style={{
                ...layerPreviewStyle(layer, w, h),
                ...(layer.id === selectedLayerId ? { outline: SELECTED_OUTLINE, outlineOffset: 3 } : {}),
              }}
              onPointerDown={startDrag(layer)}
            >
              {layer.box
                ? text.split("\n").map((line, i) => (
                    <div key={i} style={boxLineStyle(layer, w, h, i)}>
                      {line === "" ? " " : line}
                    </div>
                  ))
                : text === ""
                  ? " "
                  : text}
            </div>
          );
        })}
      </div>
      <div className="mt-2 h-[22px] font-mono text-[11px] text-ink-5">
        {targetWidth} × {targetHeight} · drag text to reposition
      </div>
    </div>
  );
}
