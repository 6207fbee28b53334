#pragma once

#include <cstddef>

namespace internal::xor_chain {

// c[i] = seed ^ p[0] ^ ... ^ p[i], a running XOR scan.
void encipher(unsigned char* data, std::size_t size, unsigned char seed);

// p[0] = c[0] ^ seed, p[i] = c[i] ^ c[i-1]. Both kernels give the same bytes.
void decipherScalar(unsigned char* data, std::size_t size, unsigned char seed);
// Only on CPUs with AVX2.
void decipherAvx2(unsigned char* data, std::size_t size, unsigned char seed);

using Decipher = void (*)(unsigned char* data, std::size_t size, unsigned char seed);
Decipher bestDecipher();

}  // namespace internal::xor_chain
