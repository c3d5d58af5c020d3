/* The least SAVE's replace protocol can do on the same bytes: for each help
 * file, create a scratch file beside it exclusively (with the old file's
 * mode, kept with fchmod against the umask, when there is one), write the
 * text, start the data's writeback without waiting, and rename it over the
 * name. The texts come from one file prepared beforehand, read once: that
 * stands in for the program's own work of reading them from MODINFO.MCV.
 *
 *   save_floor INPUT   (in the directory SAVE writes into)
 *
 * INPUT holds, for each file in the order SAVE writes them, a line
 * "NAME SIZE\n" and then SIZE bytes of text. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kScratch[] = "REPL0000.$$$";

static int replace(const char* name, const char* text, size_t size) {
  struct stat st;
  const int exists = stat(name, &st) == 0;
  const mode_t mode = exists ? st.st_mode & 07777 : 0666;
  const int fd = open(kScratch, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 || (exists && fchmod(fd, mode) != 0) || write(fd, text, size) != (ssize_t)size ||
      sync_file_range(fd, 0, (off_t)size, SYNC_FILE_RANGE_WRITE) != 0 || close(fd) != 0)
    return 1;
  return rename(kScratch, name) != 0;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return 1;
  char* all = malloc((size_t)st.st_size + 1);
  size_t got = 0;
  for (ssize_t n; all != NULL && got < (size_t)st.st_size; got += (size_t)n)
    if ((n = read(in, all + got, (size_t)st.st_size - got)) <= 0) return 1;
  close(in);
  all[got] = '\0';
  for (char* p = all; p < all + got;) {
    char* space = memchr(p, ' ', (size_t)(all + got - p));
    char* end;
    if (space == NULL) return 1;
    *space = '\0';
    const size_t size = strtoul(space + 1, &end, 10);
    if (*end != '\n' || size > (size_t)(all + got - end - 1)) return 1;
    if (replace(p, end + 1, size) != 0) {
      perror(p);
      return 1;
    }
    p = end + 1 + size;
  }
  free(all);
  return 0;
}
