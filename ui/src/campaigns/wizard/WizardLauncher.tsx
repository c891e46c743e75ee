// The module the management pages look for to show the wizard launcher.
export { CreationLauncher as default } from './CreationLauncher';
