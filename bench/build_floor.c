/* The least build mode's durable protocol can do on the same bytes: read
 * every module's description file and help files, and after each batch of
 * modules swap in the next state of MODINFO.MSG as the program does (read the
 * file, write the temporary file with sync_file_range every MiB, fsync, link
 * the junk name, rename, unlink the junk name, fsync the directory). The
 * bytes of each state come from a file prepared beforehand: copying them from
 * there, 64 KiB at a time, stands in for the program's own work of making them.
 *
 *   build_floor BATCH NEXT...   (in the host directory; one NEXT per rewrite) */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char buf[1 << 16];

/* Reads the whole file, through one buffer: the least a reader can do. */
static int read_all(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
  }
  close(fd);
  return n == 0 ? 0 : -1;
}

static int swap_in(const char* next) {
  const int in = open(next, O_RDONLY);
  const int out = open("TEMP0000.$$$", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (read_all("MODINFO.MSG") != 0 || in < 0 || out < 0) return 1;
  off_t done = 0, synced = 0;
  for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0; done += n) {
    if (write(out, buf, (size_t)n) != n) return 1;
    if (done + n - synced >= (1 << 20)) {
      sync_file_range(out, synced, done + n - synced, SYNC_FILE_RANGE_WRITE);
      synced = done + n;
    }
  }
  close(in);
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (fsync(out) != 0 || close(out) != 0 || link("MODINFO.MSG", "junk$$$$.jnk") != 0 ||
      rename("TEMP0000.$$$", "MODINFO.MSG") != 0 || unlink("junk$$$$.jnk") != 0 || dir < 0 ||
      fsync(dir) != 0)
    return 1;
  close(dir);
  return 0;
}

static int by_name(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int batch = atoi(argv[1]);
  char** names = NULL;
  size_t count = 0;
  DIR* d = opendir(".");
  for (struct dirent* e; d != NULL && (e = readdir(d)) != NULL;) {
    const size_t n = strlen(e->d_name);
    if (n > 4 && strcmp(e->d_name + n - 4, ".MDF") == 0) {
      names = realloc(names, (count + 1) * sizeof *names);
      names[count++] = strdup(e->d_name);
    }
  }
  if (d != NULL) closedir(d);
  qsort(names, count, sizeof *names, by_name);
  int next = 2;
  for (size_t i = 0; i < count; ++i) {
    char path[300];
    read_all(names[i]);
    const size_t base = strlen(names[i]) - 4;
    for (const char* const* ext = (const char* const[]){".IBM", ".ANS", ".ASC", NULL}; *ext; ++ext) {
      snprintf(path, sizeof path, "%.*s%s", (int)base, names[i], *ext);
      read_all(path);
    }
    if ((i + 1) % (size_t)batch == 0 && next < argc && swap_in(argv[next++]) != 0) return 1;
  }
  if (next < argc && swap_in(argv[next++]) != 0) return 1;
  return next == argc ? 0 : 1;
}
