// wrapperText.cpp - texts and buffers between the module and the wrapper.
#include "wrapperText.h"

#include <cstdlib>
#include <cstring>

void FreeWrapperBuffer::operator()(void *buffer) const
{
    std::free(buffer);
}

std::string paramNameField(const char *field)
{
    return std::string(field, strnlen(field, paramNameFieldSize));
}

const char *nextText(const char *text)
{
    return text + std::strlen(text) + 1;
}

char *wrapperText(const std::string &text)
{
    return const_cast<char *>(text.c_str());
}

char *wrapperText(const char *text)
{
    return const_cast<char *>(text);
}
