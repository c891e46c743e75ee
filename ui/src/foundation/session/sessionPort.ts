// What the foundation needs to know about the signed-in session. The identity layer owns the
// session; the app wires it in here at start-up, so nothing below the app depends on identity.

export interface SessionPort {
  /** Access token of the current record (usable until shortly after expiry), or null. */
  accessToken(): string | null;
  /** Organisation of the current record, or null. */
  organisationId(): string | null;
  /** A current record exists and has not expired. */
  isSignedIn(): boolean;
  /** Scopes of the signed-in user; empty when nobody is signed in. */
  scopes(): string[];
  /** The stored display name ("company · user"), or null. */
  displayName(): string | null;
  /** Calls the handler on every token change; returns the unsubscriber. */
  onChanged(handler: () => void): () => void;
  /** Signs out everywhere and loads the redirect address. */
  signOut(redirect: string): Promise<unknown>;
}

/** Before the app wires the session in, nobody is signed in. */
const NOBODY: SessionPort = {
  accessToken: () => null,
  organisationId: () => null,
  isSignedIn: () => false,
  scopes: () => [],
  displayName: () => null,
  onChanged: () => () => {},
  signOut: async () => undefined,
};

let port: SessionPort = NOBODY;

export function provideSession(next: SessionPort): void {
  port = next;
}

/** The session wired in at start-up. */
export const session = (): SessionPort => port;
