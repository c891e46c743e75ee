// The landing page's entry. It asks for the overview as soon as the page opens, while the body's
// code (scope bar, date picker, tables) is still arriving, so the first figures wait for
// whichever of the two comes last instead of for both in turn.
import { lazy, Suspense, useMemo } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useLocation } from 'react-router';
import { overviewQueries } from '../../foundation/api/catalogue/overview';
import { isValidPeriod, readState } from './period';

const DashboardBody = lazy(() => import('./DashboardBody'));

export default function DashboardPage() {
  const { search } = useLocation();
  const state = useMemo(() => readState(new URLSearchParams(search)), [search]);
  const period = { from: state.from, to: state.to, attributionWindow: state.attributionWindow };
  // The body reads the same query; this only starts it early.
  useQuery(overviewQueries.overview(period, isValidPeriod(state) && state.view === 'performance'));
  return (
    <Suspense fallback={null}>
      <DashboardBody />
    </Suspense>
  );
}
