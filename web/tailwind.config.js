// The theme's colours are custom properties on the root element (see
// src/styles/index.css), switched by the class `dark`; views name them here.
// Classes read e.g. `bg-bg-primary`, `text-text-secondary`, `border-border`,
// `ring-accent`, `from-accent`, `bg-danger/10`, `text-page-title`, `w-sidebar`.

const TOKENS = [
  'bg-primary',
  'bg-secondary',
  'bg-sidebar',
  'text-primary',
  'text-secondary',
  'accent',
  'danger',
  'success',
  'border',
  'hover',
];

// A token as a Tailwind colour that also honours opacity modifiers (`/10`):
// the tokens hold plain colour values, so an explicit opacity is mixed in at
// use, and every other use reads the custom property unchanged.
function tokenColour(name) {
  return ({ opacityValue }) =>
    opacityValue === undefined || opacityValue === '1' || String(opacityValue).startsWith('var(')
      ? `var(--${name})`
      : `color-mix(in srgb, var(--${name}) calc(${opacityValue} * 100%), transparent)`;
}

const WIDTHS = { sidebar: '280px', 'detail-panel': '320px' };

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  darkMode: 'class',
  theme: {
    extend: {
      colors: Object.fromEntries(TOKENS.map((name) => [name, tokenColour(name)])),
      fontSize: {
        'page-title': ['20px', { lineHeight: '24px', fontWeight: '600' }],
        'list-title': ['17px', { lineHeight: '22px', fontWeight: '500' }],
        'task-title': ['15px', { lineHeight: '20px', fontWeight: '400' }],
        'task-desc': ['13px', { lineHeight: '18px', fontWeight: '400' }],
        tag: ['12px', { lineHeight: '16px', fontWeight: '400' }],
        small: ['11px', { lineHeight: '14px', fontWeight: '400' }],
      },
      width: WIDTHS,
      minWidth: WIDTHS,
      maxWidth: WIDTHS,
      fontFamily: {
        sans: ['system-ui', 'sans-serif'],
        mono: ['monospace'],
      },
      transitionDuration: { DEFAULT: '150ms' },
    },
  },
  plugins: [],
};
