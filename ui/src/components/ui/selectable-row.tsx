import {
  createContext,
  useContext,
  useRef,
  type ComponentProps,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from "react";
import * as RadioGroupPrimitive from "@radix-ui/react-radio-group";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";

// A list of rows, one of them the current one, on Radix's radio group: the list is one tab stop,
// the arrow keys, Home and End move the focus and the choice together, and the current row is
// checked (data-state="checked", for its look).

const CurrentValue = createContext<string | null>(null);

// The radio group picks the row an arrow key moves the focus to, but leaves the row that Home,
// End, Page Up or Page Down move it to unpicked, with the focus on one row and another current.
// Whether one of those keys is down, for the row that gets the focus meanwhile.
const JUMP_KEYS = new Set(["Home", "End", "PageUp", "PageDown"]);
const JumpKeyDown = createContext<{ current: boolean }>({ current: false });

export function SelectableRows({
  value,
  className,
  ...props
}: Omit<ComponentProps<typeof RadioGroupPrimitive.Root>, "value" | "defaultValue" | "onValueChange"> & {
  value: string | null;
}) {
  const jumpKeyDown = useRef(false);
  return (
    <CurrentValue.Provider value={value}>
      <JumpKeyDown.Provider value={jumpKeyDown}>
        <RadioGroupPrimitive.Root
          data-slot="selectable-rows"
          value={value}
          className={cn("space-y-2", className)}
          {...props}
          onKeyDownCapture={(e) => (jumpKeyDown.current = JUMP_KEYS.has(e.key))}
          onKeyUpCapture={() => (jumpKeyDown.current = false)}
        />
      </JumpKeyDown.Provider>
    </CurrentValue.Provider>
  );
}

export interface SelectableRowProps extends Omit<ComponentProps<"div">, "onClick" | "onKeyDown" | "onSelect"> {
  value: string;
  /** Called at every pick, the current row's too: picking it again is how a caller resets what is inside it. */
  onSelect: () => void;
  /** The row's own buttons: their clicks and keys act on them alone, not on the row. */
  actions?: ReactNode;
}

// A click on a row's button is not a pick of the row. The radio group cancels every Enter that
// reaches a row, which would keep the row's buttons from acting on it; other keys go on up
// (Escape still closes what holds the list).
const keepClick = (e: MouseEvent) => e.stopPropagation();
const keepEnter = (e: KeyboardEvent) => {
  if (e.key === "Enter") e.stopPropagation();
};

export function SelectableRow({ value, onSelect, actions, className, children, ...props }: SelectableRowProps) {
  const current = useContext(CurrentValue) === value;
  const jumpKeyDown = useContext(JumpKeyDown);
  // A row holds buttons, so it is a div rather than the radio's own button. The radio group picks
  // the row that an arrow key moves to by clicking it, so a click is the one way in; Enter and
  // Space pick the focused row as a button's would.
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
      e.preventDefault();
      onSelect();
    }
  };
  return (
    <RadioGroupPrimitive.Item value={value} asChild>
      <div
        data-slot="selectable-row"
        aria-current={current}
        className={cn("cursor-pointer", className)}
        {...props}
        onClick={onSelect}
        onKeyDown={onKeyDown}
        onFocus={(e) => {
          if (e.target === e.currentTarget && jumpKeyDown.current && !current) onSelect();
        }}
      >
        {children}
        {actions && (
          <div className="contents" onClick={keepClick} onKeyDown={keepEnter}>
            {actions}
          </div>
        )}
      </div>
    </RadioGroupPrimitive.Item>
  );
}

/** An icon button among a row's actions, named by its label. */
export function SelectableRowAction({
  label,
  ...props
}: Omit<ComponentProps<typeof Button>, "title"> & { label: string }) {
  return (
    <Button
      data-slot="selectable-row-action"
      size="icon-xs"
      variant="ghost"
      title={label}
      aria-label={label}
      {...props}
    />
  );
}
