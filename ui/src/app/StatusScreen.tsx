import type { ReactNode } from 'react';
import './app.css';

/** A centred full-height screen with a heading, a text and optional actions. */
export function StatusScreen({
  heading,
  text,
  children,
  testId,
}: {
  heading: string;
  text?: string | null;
  children?: ReactNode;
  testId?: string;
}) {
  return (
    <div className="talvex-status-screen" data-testid={testId}>
      <div className="talvex-status-card">
        <h2 className="talvex-status-heading">{heading}</h2>
        {text && <p className="talvex-status-text">{text}</p>}
        {children && <div className="talvex-status-actions">{children}</div>}
      </div>
    </div>
  );
}

/** Stands in for the whole UI while translations load. */
export function LoadingFallback() {
  return (
    <div className="talvex-loading-fallback" data-testid="loading-fallback">
      加载中...
    </div>
  );
}
