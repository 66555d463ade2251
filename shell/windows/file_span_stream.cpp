/*
 * Serves one span of a file as a COM stream without loading it. open_file_span_stream opens the
 * file and hands the handle to the stream object, which closes it when the last reference goes.
 * Seek only moves a position counted from the start of the span; Read turns that into a place in
 * the file and stops at the span's end. Writing, resizing and copying are refused.
 */
#include "shell/windows/file_span_stream.h"

#include <algorithm>
#include <atomic>

namespace tonquel {
namespace {

class FileSpanStream final : public IStream, public IAgileObject {
 public:
  FileSpanStream(HANDLE file, std::uint64_t offset, std::uint64_t length) : file_(file), offset_(offset), length_(length) {}
  ~FileSpanStream() { CloseHandle(file_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IStream) || IsEqualIID(id, IID_ISequentialStream)) {
      *out = static_cast<IStream*>(this);
    } else if (IsEqualIID(id, IID_IAgileObject)) {
      *out = static_cast<IAgileObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // One reader at a time, as a stream's position implies; the reading itself holds no lock.
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    // Seek may leave the position past the end; the min keeps this unsigned subtraction from
    // wrapping. With length 1000 and position 1200 the result is 0 and nothing is read.
    const std::uint64_t left = length_ - std::min(position_, length_);
    const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(size, left));
    DWORD got = 0;
    if (wanted > 0) {
      // The place is given with each read, so the handle's own file pointer is not relied on: a
      // span at 5000 with position 200 reads from 5200.
      OVERLAPPED at{};
      const std::uint64_t from = offset_ + position_;
      at.Offset = static_cast<DWORD>(from);
      // The place is split into two 32-bit halves, which files beyond 4 GB need: 5000000000
      // becomes high 1 and low 705032704.
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      if (!ReadFile(file_, buffer, wanted, &got, &at)) {
        if (read != nullptr) *read = 0;
        return STG_E_READFAULT;
      }
    }
    position_ += got;
    if (read != nullptr) *read = got;
    // A short read is a success that says the end was reached: 4096 bytes asked for with 100 left
    // gives 100 and S_FALSE.
    return got < size ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<std::int64_t>(position_);
    else if (origin == STREAM_SEEK_END) base = static_cast<std::int64_t>(length_);
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    const std::int64_t target = base + move.QuadPart;
    // A refused move leaves the position as it was. A target past the end is accepted, and Read
    // then returns nothing.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::uint64_t>(target);
    if (position != nullptr) position->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    // The size is the span's length, so a reader takes the span for the whole stream. The name
    // stays null from the zeroing above, whatever the flag asks.
    stat->cbSize.QuadPart = length_;
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  // Nothing is ever written, so there is nothing to commit and success is the true answer.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> references_{1};
  HANDLE file_;
  std::uint64_t offset_;
  std::uint64_t length_;
  // Counted from the start of the span, not of the file; it may lie beyond length_.
  std::uint64_t position_ = 0;
};

}  // namespace

IStream* open_file_span_stream(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length) {
  // Shared for reading and deleting: a song being served must not stop the user from moving
  // or replacing it.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return new FileSpanStream(handle, offset, length);
}

}  // namespace tonquel
