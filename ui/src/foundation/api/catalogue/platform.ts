// The platform around the product: may this user enter it, and which release is current.
import { endpoint } from '../endpoint';

export interface ProductAccessAnswer {
  productId?: string;
  authorized?: boolean;
}

export interface ReleaseComponent {
  component?: string;
  componentType?: string;
  version?: string;
  minVersion?: string;
  enforcement?: string;
}

export interface ReleaseTrain {
  components?: ReleaseComponent[];
}

export const platformEndpoints = {
  productAccess: endpoint<ProductAccessAnswer>()('GET', '/platform/products/{id}/access'),
  /** Sent with the bearer only. */
  releaseTrain: endpoint<ReleaseTrain>()('GET', '/platform/release-train/current', {
    identity: 'bearer',
  }),
};

export const platformKeys = {
  releaseTrain: (productId: string) => ['platform', 'release-train', productId] as const,
};
