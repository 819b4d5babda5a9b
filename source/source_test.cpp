#include "source/source.h"
#include <gtest/gtest.h>
TEST(Source, Placeholder) {}
