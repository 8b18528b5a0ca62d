// What is on disk under a content path now, asked of GET /api/info, so the
// page can tell the user the truth after a save was refused or a file was
// not found: the file is there, it was deleted, its folder is gone with
// it, or a folder took its name.
//   { state: 'file' | 'folder' | 'deleted' | 'folder-gone' | 'unknown',
//     folder }   folder: the path of the folder that holds it ('' = root)

const infoUrl = (path) => `/api/info?path=${encodeURIComponent(path)}`;

export const parentOf = (path) => {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
};

// 'file', 'folder', 'missing' or 'unknown' (any other answer, or none).
async function kindOf(path) {
  try {
    const response = await fetch(infoUrl(path), { cache: 'no-store' });
    if (response.status === 404) return 'missing';
    if (!response.ok) return 'unknown';
    const info = await response.json();
    return info && info.is_dir === true ? 'folder' : 'file';
  } catch {
    return 'unknown';
  }
}

export async function diskState(path) {
  const folder = parentOf(path);
  const kind = await kindOf(path);
  if (kind === 'file' || kind === 'folder' || kind === 'unknown') return { state: kind, folder };
  // The root is always there.
  if (folder === '') return { state: 'deleted', folder };
  const above = await kindOf(folder);
  if (above === 'folder') return { state: 'deleted', folder };
  return { state: above === 'unknown' ? 'unknown' : 'folder-gone', folder };
}
