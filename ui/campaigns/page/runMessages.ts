// What the Campaigns page says about starts, runs and retries.

export const RUN_MESSAGES = {
  senderNotFound: 'The linked Sender Account could not be found.',
  cannotActivate: 'This campaign cannot be activated.',
  pausedSafely: 'Campaign paused safely.',
  failedJob: 'Velmora could not send this campaign to any recipient.',
  failedDialog:
    'Velmora could not send this campaign to any recipient. Open the delivery report and verify the sender connection, recipient addresses, and template content.',
  partial: 'Campaign completed with recipient-level issues.',
  completed: 'Campaign completed successfully.',
  unknownRunError: 'An unknown campaign delivery error occurred.',
  rejectedPrefix: 'Velmora could not send this campaign. ',
  noSendsLeft: 'The Sender Account has no sends remaining today.',
  unknownRetryError: 'An unknown retry error occurred.',
  noRetryable: 'There are no retryable failed recipients.',
  retryWhileRunning: 'This campaign is sending. Pause it or let its run end before retrying failed recipients.',
} as const;

// The text of a thrown value, or '' when it has none.
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') return (error as { message: string }).message;
  return '';
}
