// The screens of a signed-in user (the main layout and the access screen) with everything only
// they use. They are not part of the start-up script, so the sign-in screen draws without them;
// they load while a workspace opens, and a workspace is shown only after they are in, so the
// header is there for the notices sent as it opens.
type Frames = typeof import('./frames');

let loaded: Frames | null = null;
let loading: Promise<Frames> | null = null;

/** Loads the workspace screens once; later calls share the same load. */
export function load_workspace_frames(): Promise<Frames> {
  if (loading === null) {
    loading = import('./frames').then((frames) => {
      loaded = frames;
      return frames;
    });
    // A failed load may be tried again by the next workspace that opens.
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/** The workspace screens when they are loaded; null before. */
export function workspace_frames(): Frames | null {
  return loaded;
}
