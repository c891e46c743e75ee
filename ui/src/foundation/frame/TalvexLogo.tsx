// The product mark: a rising bar chart in a rounded square, in the product colours.
export function TalvexLogo({ size = 36 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 36 36" aria-hidden focusable="false">
      <defs>
        <linearGradient id="talvex-logo-bg" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#A45C3C" />
          <stop offset="1" stopColor="#405D78" />
        </linearGradient>
      </defs>
      <rect width="36" height="36" rx="10" fill="url(#talvex-logo-bg)" />
      <rect x="9" y="19" width="4" height="8" rx="1.5" fill="#F6EEE9" />
      <rect x="16" y="14" width="4" height="13" rx="1.5" fill="#F6EEE9" />
      <rect x="23" y="9" width="4" height="18" rx="1.5" fill="#9DBCD8" />
    </svg>
  );
}
