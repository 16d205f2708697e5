/**
 * The shell's end of the bridge. Every call resolves with its JSON value, parsed, or rejects with an
 * error text that is passed on unchanged.
 */
export interface BridgeTransport {
  /** Runs a command. `byteArgs` holds byte arguments as Base64 text, beside the JSON arguments. */
  invoke(name: string, argsJson: string, byteArgs: Record<string, string>): Promise<unknown>;
  /** Runs one of the platform operations the window may use. */
  platform(operation: string, argsJson: string): Promise<unknown>;
  /** Receives every event the shell sends, with its payload as JSON text. */
  onEvent(listener: (name: string, payloadJson: string) => void): void;
}
