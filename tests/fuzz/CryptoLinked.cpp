// The fuzz targets compile libcrypto's side in (util/CryptoOpenSsl.cpp).
#include "util/CryptoEntries.h"

const TCryptoEntries &CryptoEntries() {
    return *cryptomodule::Entries();
}
