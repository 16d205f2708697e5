import { useEffect, useRef, useState } from 'preact/hooks';
import './VariantPicker.css';

export interface VariantChoice {
  /** The pack id the choice stands for. */
  value: string;
  label: string;
}

interface VariantPickerProps {
  label: string;
  choices: readonly VariantChoice[];
  value: string;
  onChoose: (value: string) => void;
}

/**
 * A choice list drawn by the page, so that its open list keeps the page's palette (the engine's own
 * list is a window of the desktop's colours, highlighted in its blue). It behaves as a select-only
 * combo box: the button opens the list; Up and Down move through it, Enter, Space or a click chooses,
 * Escape, Tab or a click elsewhere closes it.
 */
export function VariantPicker({ label, choices, value, onChoose }: VariantPickerProps) {
  const [open, setOpen] = useState(false);
  const chosen = Math.max(0, choices.findIndex((choice) => choice.value === value));
  const [active, setActive] = useState(chosen);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const listId = useRef(`variant-list-${Math.random().toString(36).slice(2)}`).current;

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', closeOutside);
    window.addEventListener('blur', close);
    return () => {
      document.removeEventListener('pointerdown', closeOutside);
      window.removeEventListener('blur', close);
    };
  }, [open]);

  function close() {
    setOpen(false);
  }

  function show() {
    setActive(chosen);
    setOpen(true);
  }

  function choose(index: number) {
    setOpen(false);
    button.current?.focus();
    const choice = choices[index];
    if (choice && choice.value !== value) onChoose(choice.value);
  }

  function onKeyDown(event: KeyboardEvent) {
    const last = choices.length - 1;
    const moves: Record<string, () => number> = {
      ArrowDown: () => Math.min(last, active + 1),
      ArrowUp: () => Math.max(0, active - 1),
      Home: () => 0,
      End: () => last,
    };
    if (!open) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp' || event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        show();
      }
      return;
    }
    if (moves[event.key]) {
      event.preventDefault();
      setActive(moves[event.key]());
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(active);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      close();
    } else if (event.key === 'Tab') {
      close();
    }
  }

  return (
    <div class="variant-picker" ref={root}>
      <button
        ref={button}
        type="button"
        role="combobox"
        class="variant-picker-button"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={listId}
        aria-activedescendant={open ? `${listId}-${active}` : undefined}
        onClick={() => (open ? close() : show())}
        onKeyDown={onKeyDown}
      >
        <span>{choices[chosen]?.label}</span>
      </button>
      {open && (
        <ul class="variant-picker-list" role="listbox" id={listId} aria-label={label}>
          {choices.map((choice, index) => (
            <li
              key={choice.value}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === chosen}
              class={index === active ? 'is-active' : undefined}
              onPointerMove={() => setActive(index)}
              onClick={() => choose(index)}
            >
              {choice.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
