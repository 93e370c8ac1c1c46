#include "web_result_area.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

QByteArray web_area_name()
{
    return QByteArray("/访问网页_岚舟_") + QByteArray::number(qint64(::getpid()));
}

bool WebResultArea::open()
{
    close();
    const QByteArray name = web_area_name();
    int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Never open what is there; remove it if it is ours (the sticky /dev/shm refuses others').
        if (::shm_unlink(name.constData()) == 0)
            fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;
    void* p = MAP_FAILED;
    if (::ftruncate(fd, off_t(web_area::size)) == 0)
        p = ::mmap(nullptr, web_area::size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::shm_unlink(name.constData());
    ::close(fd);
    if (p == MAP_FAILED)
        return false;
    address_ = static_cast<char*>(p);
    return true;
}

void WebResultArea::close()
{
    if (address_) {
        ::munmap(address_, web_area::size);
        address_ = nullptr;
    }
}
