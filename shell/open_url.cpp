/*
 * Answers false for every address, without reading it or starting anything.
 */
#include "open_url.h"

bool open_url_in_ie(const QByteArray&)
{
    return false;
}
