// Unpacking update archives with the updater's unpack (every entry checked first, against the
// folder and the free space too, files opened with openat2 below the folder, staged in the folder's
// install folder with their CRC checked, then moved into place and the install folder removed) side
// by side with the unzip program doing the same unpack into an empty folder, in one run.
//
// Three archives, built first (libzip, deflate), each measured on its own: the mixed archive (large
// text-like files that compress about 4:1, incompressible files, and many small files in folders),
// one big file (100 MB of text), and 30,000 small files (0.5 to 4 KiB, in 300 folders), where the
// work per entry (its checks, its staged file and its move into place) outweighs the bytes. For each
// archive, in rounds whose order alternates, each side unpacks into a new empty folder; the folder
// is removed outside the timing. Both read the archive from the page cache and write without
// syncing. Prints the medians of both sides, the median of the paired ratios, and the CPU time of
// each side (both use one thread).
//
//   unzip_bench [rounds]
#include "archive_unpack.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double cpu_seconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The archive's contents, made once and kept while libzip writes them.
struct Contents
{
    std::vector<std::pair<QByteArray, QByteArray>> files;
    qint64 bytes = 0;
};

// Text-like bytes (words, numbers and line breaks; GBK words too) and incompressible bytes.
class Filler
{
public:
    QByteArray text(qsizetype size)
    {
        static const char* const words[] = {
            "reagent",  "instrument", "catalogue", "update",   "version",          "supplier",
            "analysis", "sample",     "buffer",    "solution", "0.1mol/L",         "99.5%",
            "CAS",      "MSDS",       "price",     "model",    "\xca\xd4\xbc\xc1", "\xd2\xc7\xc6\xf7"};
        QByteArray t;
        t.reserve(size + 32);
        while (t.size() < size) {
            t += words[rng_() % (sizeof words / sizeof *words)];
            t += (rng_() % 12 == 0) ? "\r\n" : " ";
            if (rng_() % 5 == 0)
                t += QByteArray::number(qulonglong(rng_() % 100000));
        }
        t.resize(size);
        return t;
    }
    QByteArray noise(qsizetype size)
    {
        QByteArray b(size, '\0');
        for (qsizetype i = 0; i + 8 <= size; i += 8) {
            const quint64 v = rng_();
            std::memcpy(b.data() + i, &v, 8);
        }
        return b;
    }
    std::uint64_t next() { return rng_(); }

private:
    std::mt19937_64 rng_{20240101};
};

void add(Contents& c, QByteArray name, QByteArray data)
{
    c.bytes += data.size();
    c.files.emplace_back(std::move(name), std::move(data));
}

Contents mixed_contents()
{
    Contents c;
    Filler f;
    for (int i = 0; i < 48; ++i)
        add(c, "data/text" + QByteArray::number(i) + ".txt", f.text(3 << 20));
    for (int i = 0; i < 56; ++i)
        add(c, "bin/blob" + QByteArray::number(i) + ".dat", f.noise(1 << 20));
    for (int i = 0; i < 2000; ++i)
        add(c, "small/" + QByteArray::number(i % 40) + "/f" + QByteArray::number(i) + ".txt",
            f.text(8 * 1024 + qsizetype(f.next() % 8192)));
    return c;
}

Contents one_big_file_contents()
{
    Contents c;
    Filler f;
    add(c, "data/catalogue.txt", f.text(100'000'000));
    return c;
}

Contents small_files_contents()
{
    Contents c;
    Filler f;
    for (int i = 0; i < 30000; ++i)
        add(c, "small/" + QByteArray::number(i % 300) + "/f" + QByteArray::number(i) + ".txt",
            f.text(512 + qsizetype(f.next() % 3585)));
    return c;
}

bool write_archive(const QString& path, const Contents& c)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    for (const auto& [name, data] : c.files) {
        zip_source_t* src = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            return false;
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100644u) << 16);
    }
    return zip_close(za) == 0;
}

qint64 tree_bytes(const QString& root, int* count)
{
    qint64 total = 0;
    *count = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
        ++*count;
    }
    return total;
}

struct Run
{
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

Run ours(const QString& archive, const QString& target)
{
    QDir().mkpath(target);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    const UnpackResult r = unpack_archive(archive, target);
    const auto t1 = Clock::now();
    getrusage(RUSAGE_SELF, &after);
    return {std::chrono::duration<double>(t1 - t0).count(), cpu_seconds(after) - cpu_seconds(before),
            r.status == UnpackStatus::done};
}

Run unzip(const QString& archive, const QString& target)
{
    QDir().mkpath(target);
    const QByteArray a = QFile::encodeName(archive);
    const QByteArray d = QFile::encodeName(target);
    const char* argv[] = {"unzip", "-q", "-o", a.constData(), "-d", d.constData(), nullptr};
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = Clock::now();
    return {std::chrono::duration<double>(t1 - t0).count(), cpu_seconds(usage),
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Builds the archive, checks that both sides unpack it alike, then measures `rounds` rounds. False
// when an unpack fails or the two differ.
bool measure(const char* name, const Contents& contents, int rounds, const QTemporaryDir& dir)
{
    const QString archive = dir.filePath(QStringLiteral("update1.zip"));
    if (!write_archive(archive, contents)) {
        std::fprintf(stderr, "%s: the archive could not be written\n", name);
        return false;
    }
    std::printf("%s: archive %.1f MB, %zu files, %.1f MB unpacked\n", name,
                double(QFile(archive).size()) / 1e6, contents.files.size(), double(contents.bytes) / 1e6);
    // One unpack each first: the archive in the page cache, the output checked alike.
    {
        int ours_count = 0, unzip_count = 0;
        const QString a = dir.filePath(QStringLiteral("check-ours"));
        const QString b = dir.filePath(QStringLiteral("check-unzip"));
        if (!ours(archive, a).ok || !unzip(archive, b).ok) {
            std::fprintf(stderr, "%s: an unpack failed\n", name);
            return false;
        }
        const qint64 ours_bytes = tree_bytes(a, &ours_count);
        const qint64 unzip_bytes = tree_bytes(b, &unzip_count);
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
        if (ours_bytes != unzip_bytes || ours_count != unzip_count) {
            std::fprintf(stderr, "%s: the two unpacks differ\n", name);
            return false;
        }
    }

    std::vector<double> ours_wall, unzip_wall, ours_cpu, unzip_cpu, ratios;
    for (int i = 0; i < rounds; ++i) {
        const QString a = dir.filePath(QStringLiteral("ours-%1").arg(i));
        const QString b = dir.filePath(QStringLiteral("unzip-%1").arg(i));
        Run r1, r2;
        if (i % 2 == 0) {
            r1 = ours(archive, a);
            r2 = unzip(archive, b);
        } else {
            r2 = unzip(archive, b);
            r1 = ours(archive, a);
        }
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
        if (!r1.ok || !r2.ok) {
            std::fprintf(stderr, "%s, round %d: an unpack failed\n", name, i);
            return false;
        }
        ours_wall.push_back(r1.wall);
        unzip_wall.push_back(r2.wall);
        ours_cpu.push_back(r1.cpu);
        unzip_cpu.push_back(r2.cpu);
        ratios.push_back(r1.wall / r2.wall);
    }
    QFile::remove(archive);
    std::printf("  median of %d rounds: unpack_archive %.3f s (cpu %.3f s), unzip %.3f s (cpu %.3f s)\n",
                rounds, median(ours_wall), median(ours_cpu), median(unzip_wall), median(unzip_cpu));
    std::printf("  ratio unpack_archive / unzip (median of paired rounds): %.2f (goal <= 1.2)\n",
                median(ratios));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = count_argument(argc, argv, 1, 9);
    note_unoptimised_build();
    QTemporaryDir dir;
    const bool ok = measure("mixed", mixed_contents(), rounds, dir) &&
                    measure("one big file", one_big_file_contents(), rounds, dir) &&
                    measure("30,000 small files", small_files_contents(), rounds, dir);
    return ok ? 0 : 1;
}
