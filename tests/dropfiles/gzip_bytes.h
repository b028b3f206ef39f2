#pragma once
// gzip's file format around some bytes, as gzip and logrotate write it, for tests of compressed logs.
#include <zlib.h>

#include <stdexcept>
#include <string>

// window_bits and mem_level as zlib takes them: smaller ones compress faster with less memory.
inline std::string GzipBytes(const std::string& bytes, int window_bits = 15, int mem_level = 8) {
  z_stream z{};
  // + 16: a gzip header and trailer rather than zlib's.
  if (deflateInit2(&z, 6, Z_DEFLATED, window_bits + 16, mem_level, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (done != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}
