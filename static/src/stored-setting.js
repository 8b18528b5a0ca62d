// A setting of the pages remembered in local storage. Storage can be
// unavailable (a sandboxed frame, say): then nothing is read back and
// nothing remembered, and the setting still applies to the view at hand.

export function readSetting(key) {
  try {
    return localStorage.getItem(key);
  } catch (err) {
    return null;
  }
}

export function storeSetting(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch (err) {
    // Not remembered.
  }
}
