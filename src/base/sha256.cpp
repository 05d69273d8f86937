#include "base/sha256.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <openssl/evp.h>

#include "base/fs.hpp"

namespace tavro::hash {

namespace {

std::string Hex(const unsigned char* d, unsigned n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    out += kDigits[d[i] >> 4];
    out += kDigits[d[i] & 0xf];
  }
  return out;
}

// On the stack and below 64 KiB: freeing a heap block that large makes the
// allocator consolidate, once per document when lint hashes a whole vault.
constexpr size_t kBufSize = 32 * 1024;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

Result<std::string> SHA256File(const std::string& path) {
  // O_NONBLOCK so a FIFO is refused instead of waiting for a writer.
  fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", path));
  return SHA256Fd(fd.get(), path);
}

Result<std::string> SHA256Fd(int fd, const std::string& path) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
  // O_NONBLOCK changes nothing for a regular file, so it can stay set.
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", path);

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Failf("{}: sha256: cannot initialise digest", path);
  }
  char buf[kBufSize];
  for (;;) {
    ssize_t n = ::read(fd, buf, kBufSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "read", path));
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) != 1) {
      return Failf("{}: sha256: digest update failed", path);
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) {
    return Failf("{}: sha256: digest final failed", path);
  }
  return Hex(md, len);
}

std::string SHA256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // One-shot SHA-256 only fails when the library cannot allocate; an empty
  // text would then be the visible result.
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
  return Hex(md, len);
}

}  // namespace tavro::hash
