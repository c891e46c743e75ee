// The small router beside the auth guard: only "/sso/result", plus the shell listener and the
// signed-out half of the business entry opener. At "/" it shows nothing.
import { useState } from 'react';
import { createMemoryRouter, Outlet, RouterProvider } from 'react-router';
import { BusinessEntrySignedOut } from '../foundation/business/BusinessEntryOpener';
import { ShellHandoffListener } from '../identity/sso/ShellHandoffListener';
import { SsoResultPage } from '../identity/sso/SsoResultPage';
import { initialSignedOutEntry, SSO_RESULT_PATH } from '../identity/sso/ssoLocation';

function Layout() {
  return (
    <>
      <ShellHandoffListener />
      <BusinessEntrySignedOut />
      <Outlet />
    </>
  );
}

const routes = [
  {
    element: <Layout />,
    children: [
      { path: SSO_RESULT_PATH, element: <SsoResultPage /> },
      { path: '*', element: null },
    ],
  },
];

export function SignedOutRouter() {
  const [router] = useState(() =>
    createMemoryRouter(routes, { initialEntries: [initialSignedOutEntry()] }),
  );
  return <RouterProvider router={router} />;
}
