// Preloaded into the started program by the update tests only: the program's curl, which takes
// its trusted certificates from the system's bundle and reads no environment variable for them,
// trusts exactly the certificates of the file that SSL_CERT_FILE names (the test's own authority).
// Verification itself stays as it is: a server whose certificate that authority did not sign, or
// that names another host, is still refused.

#include <cstdlib>
#include <dlfcn.h>

struct x509_store_st;

namespace
{
using LoadFunction = int (*) (x509_store_st*, const char*);

LoadFunction next (const char* name)
{
    return reinterpret_cast<LoadFunction> (::dlsym (RTLD_NEXT, name));
}

const char* testAuthority()
{
    const char* file = std::getenv ("SSL_CERT_FILE");
    return file != nullptr && *file != 0 ? file : nullptr;
}
} // namespace

// curl loads the system's bundle with this one...
extern "C" int X509_STORE_load_file (x509_store_st* store, const char* file)
{
    static const auto load = next ("X509_STORE_load_file");
    const char* authority = testAuthority();
    return load != nullptr ? load (store, authority != nullptr ? authority : file) : 0;
}

// ...and the system's folder of certificates with this one, which the test authority replaces.
extern "C" int X509_STORE_load_path (x509_store_st* store, const char* path)
{
    static const auto load = next ("X509_STORE_load_path");

    if (testAuthority() != nullptr)
        return 1;

    return load != nullptr ? load (store, path) : 0;
}
