import type { ReactNode } from 'react';

/** A tab's title. */
export function TabTitle({ children }: { children: ReactNode }) {
  return <h1 className="mb-6 text-[20px] font-semibold text-text-primary">{children}</h1>;
}

/** A section: its heading in small capitals, then a card whose rows are divided by borders. */
export function Section({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <section className="mb-6">
      <h2 className="mb-2 text-[12px] uppercase tracking-wider text-text-secondary">{heading}</h2>
      <div className="divide-y divide-border rounded-xl bg-bg-secondary">{children}</div>
    </section>
  );
}

/**
 * A card row: a title with an optional description at the left, the control at
 * the right. A control too wide to leave the title its room (a shortcut being
 * recorded) moves to a line of its own below the title, still at the right,
 * instead of squeezing the title to a word per line.
 */
export function Row({ title, description, children }: { title: string; description?: string; children?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-x-4 gap-y-2 px-4 py-3">
      <div className="min-w-28 flex-1">
        <div className="text-[14px] text-text-primary">{title}</div>
        {description && <div className="text-[12px] text-text-secondary">{description}</div>}
      </div>
      {children !== undefined && (
        <div className="ml-auto flex max-w-full flex-wrap items-center justify-end gap-2">{children}</div>
      )}
    </div>
  );
}

export interface SelectProps {
  label: string;
  value: string;
  /** Pairs of stored value and shown text, in the order shown. */
  options: readonly (readonly [string, string])[];
  onChange: (value: string) => void;
  disabled?: boolean;
}

/** A drop-down of a card row, named by the row's title. */
export function Select({ label, value, options, onChange, disabled = false }: SelectProps) {
  return (
    <select
      aria-label={label}
      className="rounded-md border border-border bg-bg-primary px-2 py-1 text-[13px] text-text-primary outline-none disabled:opacity-50"
      disabled={disabled}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      {options.map(([option, text]) => (
        <option key={option} value={option}>
          {text}
        </option>
      ))}
    </select>
  );
}
