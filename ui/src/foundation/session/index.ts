export { provideSession, session } from './sessionPort';
export type { SessionPort } from './sessionPort';
