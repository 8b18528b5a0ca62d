// File content travels to and from the file service as standard Base64 of
// its UTF-8 bytes.

const CHUNK = 0x8000; // String.fromCharCode's argument list has a size limit

export function bytesToBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

export function base64ToBytes(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function base64ToText(base64) {
  return new TextDecoder('utf-8').decode(base64ToBytes(base64));
}
