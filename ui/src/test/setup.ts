import '@testing-library/jest-dom/vitest';
import { wireSession } from '../app/sessionWiring';

// As at start-up: the foundation sees the identity layer's session.
wireSession();
