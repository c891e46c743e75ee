// Page building blocks: thin wrappers that give every page the same structure and class names.
import type { ButtonHTMLAttributes, HTMLAttributes, ReactNode } from 'react';
import './page.css';

type DivProps = HTMLAttributes<HTMLDivElement>;
const cx = (...names: (string | undefined | false)[]) => names.filter(Boolean).join(' ');

/** Root of a page; `code` is the page's fixed marker. */
export function PageFrame({ code, className, children, ...rest }: DivProps & { code?: string }) {
  return (
    <div className={cx('ads-design-page', className)} data-design-page={code} {...rest}>
      {children}
    </div>
  );
}

export function PageHeading({
  title,
  eyebrow,
  actions,
  children,
}: {
  title: ReactNode;
  eyebrow?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="ads-page-heading">
      <div className="ads-page-heading-main">
        {eyebrow && <div className="ads-eyebrow">{eyebrow}</div>}
        <h1 className="ads-page-title">{title}</h1>
        {children}
      </div>
      {actions && <div className="ads-page-actions">{actions}</div>}
    </div>
  );
}

export function CommandBar({ className, children, end, ...rest }: DivProps & { end?: ReactNode }) {
  return (
    <div className={cx('ads-command-bar', className)} {...rest}>
      {children}
      {end && <div className="ads-command-end">{end}</div>}
    </div>
  );
}

export function Panel({
  title,
  note,
  actions,
  className,
  children,
  ...rest
}: Omit<DivProps, 'title'> & { title?: ReactNode; note?: ReactNode; actions?: ReactNode }) {
  return (
    <section className={cx('ads-panel', className)} {...rest}>
      {(title || note || actions) && (
        <div className="ads-panel-heading">
          <div>
            {title && <h2>{title}</h2>}
            {note && <small>{note}</small>}
          </div>
          {actions}
        </div>
      )}
      {children}
    </section>
  );
}

export interface MetricCell {
  key: string;
  label: ReactNode;
  value: ReactNode;
  note?: ReactNode;
}

export function MetricStrip({ metrics }: { metrics: readonly MetricCell[] }) {
  return (
    <div className="ads-metric-strip">
      {metrics.map((m) => (
        <div className="ads-metric" key={m.key} data-metric={m.key}>
          <span className="ads-metric-label">{m.label}</span>
          <span className="ads-metric-value">{m.value}</span>
          {m.note && <span className="ads-metric-note">{m.note}</span>}
        </div>
      ))}
    </div>
  );
}

export function TableSurface({
  className,
  children,
  foot,
  ...rest
}: DivProps & { foot?: ReactNode }) {
  return (
    <>
      <div className={cx('ads-table-surface', className)} {...rest}>
        {children}
      </div>
      {foot && <div className="ads-table-foot">{foot}</div>}
    </>
  );
}

export function DataNote({ className, children, ...rest }: DivProps) {
  return (
    <p
      className={cx('ads-data-note', className)}
      {...(rest as HTMLAttributes<HTMLParagraphElement>)}
    >
      {children}
    </p>
  );
}

export function Muted({ children }: { children: ReactNode }) {
  return <span className="ads-muted">{children}</span>;
}

/** Empty state with numbered first steps. */
export function EmptyState({
  title,
  steps,
  action,
}: {
  title: ReactNode;
  steps?: readonly ReactNode[];
  action?: ReactNode;
}) {
  return (
    <div className="ads-empty">
      <h3>{title}</h3>
      {steps && steps.length > 0 && (
        <ol>
          {steps.map((s, i) => (
            <li key={i}>{s}</li>
          ))}
        </ol>
      )}
      {action}
    </div>
  );
}

export function ChartEmpty({ children }: { children: ReactNode }) {
  return <div className="ads-chart-empty">{children}</div>;
}

/** A link-styled button naming an object (a campaign, a rule …). */
export function ObjectLink({
  className,
  type = 'button',
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement>) {
  return <button type={type} className={cx('ads-object-link', className)} {...rest} />;
}
