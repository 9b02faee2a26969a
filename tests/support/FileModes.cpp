/*
 * Switches off root's power to pass over file modes for the life of a ScopedFileModes object, then
 * switches it back on.
 */
#include "support/FileModes.h"

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qrvtest
{

namespace
{
// Sets the effective bits of the two capabilities that pass over file modes; true when done.
bool setEffective (bool on)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

    // capset replaces whole sets, so the current ones are read first and only two effective bits
    // change. The permitted bits stay, which is what allows raising them again.
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;

    for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
    {
        if (on)
            data[CAP_TO_INDEX (capability)].effective |= CAP_TO_MASK (capability);
        else
            data[CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);
    }

    return ::syscall (SYS_capset, &header, data) == 0;
}
} // namespace

ScopedFileModes::ScopedFileModes()
{
    if (::geteuid() != 0)
        return;

    // When dropping fails, applies() turns false and the destructor restores nothing.
    m_dropped = setEffective (false);
    m_applies = m_dropped;
}

ScopedFileModes::~ScopedFileModes()
{
    if (m_dropped)
        setEffective (true);
}

} // namespace qrvtest
