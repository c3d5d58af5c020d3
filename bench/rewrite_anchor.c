/* The least a safe rewrite of a file can do: read it whole, write the bytes to
 * a new file beside it, force them to disk and rename the new file over the
 * old one.
 *
 *   rewrite_anchor FILE */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.new", argv[1]);
  const int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return 1;
  char* data = malloc(st.st_size > 0 ? (size_t)st.st_size : 1);
  size_t got = 0;
  while (got < (size_t)st.st_size) {
    const ssize_t n = read(in, data + got, (size_t)st.st_size - got);
    if (n <= 0) return 1;
    got += (size_t)n;
  }
  close(in);
  const int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  size_t done = 0;
  while (done < got) {
    const ssize_t n = write(out, data + done, got - done);
    if (n <= 0) return 1;
    done += (size_t)n;
  }
  if (fsync(out) != 0 || close(out) != 0 || rename(temp, argv[1]) != 0) return 1;
  free(data);
  return 0;
}
