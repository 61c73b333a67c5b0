import { createContext, useContext, useRef, type ComponentProps, type RefObject } from "react";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { XIcon } from "lucide-react";
import { cn } from "@/lib/utils";
import { Button } from "./button";
import { keepFocusInView, returnTarget, useModalLayer, usePortalLayer, type OpenLayer } from "./modal-layer";

// The primitive's root and portal draw no element of their own; these two stand for them in the
// page: "dialog" where the dialog sits in the tree (laid out as its children alone), and
// "dialog-portal" as the layer above the page that holds the backdrop and the panel.
const DialogOpen = createContext<boolean | undefined>(undefined);

export function Dialog({ children, ...props }: ComponentProps<typeof DialogPrimitive.Root>) {
  return (
    <DialogPrimitive.Root {...props}>
      <DialogOpen.Provider value={props.open}>
        <div data-slot="dialog" className="contents">
          {children}
        </div>
      </DialogOpen.Provider>
    </DialogPrimitive.Root>
  );
}

export function DialogTrigger(props: ComponentProps<typeof DialogPrimitive.Trigger>) {
  return <DialogPrimitive.Trigger data-slot="dialog-trigger" {...props} />;
}

export function DialogClose(props: ComponentProps<typeof DialogPrimitive.Close>) {
  return <DialogPrimitive.Close data-slot="dialog-close" {...props} />;
}

export function DialogOverlay({ className, ...props }: ComponentProps<typeof DialogPrimitive.Overlay>) {
  return (
    <DialogPrimitive.Overlay
      data-slot="dialog-overlay"
      className={cn(
        "fixed inset-0 z-50 bg-[rgba(6,6,8,0.72)] backdrop-blur-[6px] data-[state=closed]:animate-[mv-fade-out_200ms_ease-in_forwards] data-[state=open]:animate-[mv-fade-in_200ms_ease-out]",
        className,
      )}
      {...props}
    />
  );
}

/** Mounted with the dialog's panel: the page behind is inert while the panel is there. */
function ModalMark({ layer, heldRef }: { layer: HTMLElement; heldRef: RefObject<OpenLayer | null> }) {
  useModalLayer(layer, heldRef);
  return null;
}

export function DialogContent({
  className,
  children,
  showCloseButton = true,
  onCloseAutoFocus,
  ...props
}: ComponentProps<typeof DialogPrimitive.Content> & { showCloseButton?: boolean }) {
  // The layer stays while the dialog is mounted, so a closing dialog keeps its place on top
  // through its fade-out.
  const layer = usePortalLayer(useContext(DialogOpen), "dialog-portal");
  const held = useRef<OpenLayer | null>(null);
  // The primitive gives the focus back only to a trigger of its own, and the page opens most
  // dialogs from its own buttons and state.
  const returnFocus = (event: Event) => {
    onCloseAutoFocus?.(event);
    if (event.defaultPrevented) return;
    const el = returnTarget(held.current);
    if (!el) return;
    event.preventDefault();
    el.focus();
  };
  return (
    <DialogPrimitive.Portal container={layer}>
      <DialogOverlay />
      <DialogPrimitive.Content
        data-slot="dialog-content"
        className={cn(
          "fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100vh-2rem)] w-[calc(100%-2rem)] max-w-[32rem] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-2xl border border-white/10 bg-card text-card-foreground shadow-[0_30px_80px_-20px_rgba(0,0,0,0.8),0_10px_30px_-10px_rgba(0,0,0,0.6)] outline-none data-[state=closed]:animate-[mv-zoom-out_200ms_ease-in_forwards] data-[state=open]:animate-[mv-zoom-in_200ms_cubic-bezier(0.2,0.7,0.2,1)]",
          className,
        )}
        onCloseAutoFocus={returnFocus}
        onFocus={keepFocusInView}
        {...props}
      >
        <ModalMark layer={layer} heldRef={held} />
        {children}
        {showCloseButton && (
          <DialogPrimitive.Close
            data-slot="dialog-close"
            className="absolute top-3.5 right-3.5 inline-flex size-7 items-center justify-center rounded-lg text-ink-3 outline-none transition-colors hover:bg-white/6 hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/40 [&_svg]:size-4"
          >
            <XIcon aria-hidden="true" />
            <span className="sr-only">Close</span>
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}

export function DialogHeader({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="dialog-header"
      className={cn("flex flex-col gap-1.5 border-b py-[18px] pr-12 pl-5 text-left", className)}
      {...props}
    />
  );
}

export function DialogBody({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="dialog-body"
      className={cn("min-h-0 flex-1 overflow-y-auto p-5", className)}
      {...props}
    />
  );
}

export function DialogFooter({
  className,
  showCloseButton = false,
  children,
  ...props
}: ComponentProps<"div"> & { showCloseButton?: boolean }) {
  return (
    <div
      data-slot="dialog-footer"
      className={cn(
        "flex flex-col-reverse gap-2 border-t px-5 py-4 sm:flex-row sm:justify-end",
        className,
      )}
      {...props}
    >
      {children}
      {showCloseButton && (
        <DialogPrimitive.Close asChild>
          <Button variant="outline">Close</Button>
        </DialogPrimitive.Close>
      )}
    </div>
  );
}

export function DialogTitle({ className, ...props }: ComponentProps<typeof DialogPrimitive.Title>) {
  return (
    <DialogPrimitive.Title
      data-slot="dialog-title"
      className={cn("text-base leading-tight font-semibold", className)}
      {...props}
    />
  );
}

export function DialogDescription({
  className,
  ...props
}: ComponentProps<typeof DialogPrimitive.Description>) {
  return (
    <DialogPrimitive.Description
      data-slot="dialog-description"
      className={cn("text-[13px] leading-relaxed text-ink-3", className)}
      {...props}
    />
  );
}
