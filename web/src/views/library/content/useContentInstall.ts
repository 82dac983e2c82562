// Installing from a provider and updating: the selection basket, the beta choice, the previews that
// resolve plans into the review, the install of a confirmed review, the update check and the pack
// update with its preview. A different game or loader makes the browsing context stale.
import { useEffect, useState } from 'preact/hooks';

import { useBackend } from '../../../bridge/BackendProvider';
import { providerRegistry } from '../../../bridge/providers';
import { applyPackUpdate, bulkContentPreview, contentPreview, contentUpdates, packUpdatePreview } from '../../../bridge/commands/content';
import type { PackPreview, Review } from './ContentDialogs';
import {
  basketRequests,
  installPlanned,
  updateRequest,
  type BasketEntry,
  type ContentInstance,
  type InstallRequest,
  type Item,
  type Plan,
  type PlannedRequest,
} from './content_logic';
import type { ContentInventory } from './useContentInventory';
import type { BusyWith } from './useContentWork';

export function useContentInstall(options: {
  instance: ContentInstance;
  inventory: ContentInventory;
  busyWith: BusyWith;
  closeDetails: () => void;
  onInstalled: () => void;
}) {
  const { instance, inventory, busyWith } = options;
  const { run } = useBackend();
  const [beta, setBeta] = useState(false);
  const [basket, setBasket] = useState<BasketEntry[]>([]);
  const [resolving, setResolving] = useState(false);
  const [review, setReview] = useState<Review | null>(null);
  const [packPreview, setPackPreview] = useState<PackPreview | null>(null);

  useEffect(() => {
    options.closeDetails();
    setReview(null);
    setBasket([]);
  }, [instance.id, instance.minecraft, instance.loader]);

  // One preview: the plan and the request that installs exactly it.
  const preview = async (request: InstallRequest): Promise<[Plan, PlannedRequest]> => {
    await providerRegistry.requireProvider(request.provider);
    const plan = await contentPreview<Plan>(run, { id: instance.id, ...request });
    return [plan, { ...request, fingerprint: plan.fingerprint }];
  };

  const installReviewed = (current: Review) =>
    busyWith(async () => {
      await inventory.install(() => installPlanned(run, instance.id, current.requests));
      setBasket([]);
      options.onInstalled();
    });

  return {
    beta,
    basket,
    setBasket,
    resolving,
    review,
    packPreview,

    // The basket follows the beta choice; a review resolved under the other choice is dropped.
    chooseBeta(on: boolean) {
      setBeta(on);
      setBasket((current) => current.map((entry) => ({ ...entry, beta: on })));
      setReview(null);
    },

    dropReview: () => setReview(null),

    installOne: (request: InstallRequest) =>
      busyWith(async () => {
        const [plan, withPrint] = await preview(request);
        setReview({ plans: [plan], requests: [withPrint] });
      }),

    installBasket() {
      setResolving(true);
      void busyWith(async () => {
        const requests = basketRequests(basket);
        const plans = await bulkContentPreview<Plan[]>(run, { id: instance.id, requests });
        setReview({ plans, requests: requests.map((r, i) => ({ ...r, fingerprint: plans[i]?.fingerprint })) });
      }).finally(() => setResolving(false));
    },

    confirmReview() {
      if (!review) return;
      const current = review;
      setReview(null);
      void installReviewed(current);
    },

    updateItems: (targets: readonly Item[]) =>
      busyWith(async () => {
        const plans: Plan[] = [];
        const requests: PlannedRequest[] = [];
        for (const item of targets) {
          const [plan, request] = await preview(updateRequest(item, beta));
          plans.push(plan);
          requests.push(request);
        }
        if (plans.length > 0) setReview({ plans, requests });
      }),

    checkUpdates: () =>
      busyWith(async () =>
        inventory.take(await contentUpdates(run, { id: instance.id, beta, allowedProviders: providerRegistry.allowedProviders })),
      ),

    previewPackUpdate: () =>
      busyWith(async () => setPackPreview(await packUpdatePreview<PackPreview>(run, { id: instance.id, beta }))),

    closePackPreview: () => setPackPreview(null),

    confirmPackUpdate() {
      if (!packPreview) return;
      const current = packPreview;
      setPackPreview(null);
      void busyWith(async () => inventory.take(await applyPackUpdate(run, { id: instance.id, beta, fingerprint: current.fingerprint })));
    },
  };
}

export type ContentInstall = ReturnType<typeof useContentInstall>;
