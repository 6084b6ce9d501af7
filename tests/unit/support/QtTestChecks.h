#pragma once
// QtTest's checks (QVERIFY, QCOMPARE and the QTRY_ waits built on them)
// report to QtTest's own log and return: under GoogleTest a failed check
// would pass the test. Here they report to GoogleTest instead, so that a wait
// that runs out fails the test that waited.

#include <QTest>

#include <gtest/gtest.h>

#undef QVERIFY
#undef QVERIFY2
#undef QCOMPARE
#undef QFAIL

#define QVERIFY(statement) ASSERT_TRUE(static_cast<bool>(statement)) << #statement
#define QVERIFY2(statement, description) \
    ASSERT_TRUE(static_cast<bool>(statement)) << #statement << ": " << (description)
#define QCOMPARE(actual, expected) ASSERT_EQ(actual, expected)
#define QFAIL(message) GTEST_FAIL() << (message)
