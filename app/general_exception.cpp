#include "app/general_exception.h"

GeneralException::GeneralException(const char *text)
    : text(text)
{
}

GeneralException::~GeneralException() = default;

const char *GeneralException::message() const
{
    return text.c_str();
}
