// The journals of games: the last game's offered for download, named after
// the time it started, and one the player chooses read for a replay; a
// file far larger than any game's journal is not read at all.
'use strict';

const QuadrovexJournal = (() => {
  const limitBytes = 16 * 1024 * 1024;

  function download(journal, startedAt) {
    QuadrovexDownloads.offer(new Blob([journal], { type: 'application/octet-stream' }),
                             `${QuadrovexDownloads.timeName(startedAt)}.qvxj`);
  }

  // The bytes of a chosen file, { bytes }, or why they are not, { refusal }.
  async function read(file) {
    if (file.size > limitBytes) {
      return {
        refusal: `${file.name} is ${QuadrovexLoading.kilobytes(file.size)}, more than a journal of a game can be`,
      };
    }
    try {
      return { bytes: new Uint8Array(await file.arrayBuffer()) };
    } catch (error) {
      return { refusal: `${file.name} could not be read (${error.message})` };
    }
  }

  // Each file the player picks in the file input is read, its bytes and
  // name go to replay(), or why not to refused(); the same file may be
  // chosen again.
  function watchChooser(input, { replay, refused }) {
    input.addEventListener('change', async () => {
      const [file] = input.files;
      input.value = '';
      if (file !== undefined) {
        const { bytes, refusal } = await read(file);
        if (refusal !== undefined) {
          refused(refusal);
        } else {
          replay(bytes, file.name);
        }
      }
    });
  }

  return { download, watchChooser };
})();
