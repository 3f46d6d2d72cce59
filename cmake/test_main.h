// Included into every test after <QTest>: QTEST_MAIN and its kin register the test's main() under
// its class name instead of defining main() itself, so that the tests of one folder link into
// one executable whose generated main() picks one (cmake/Brisko.cmake, brisko_add_test).
#pragma once
#ifdef __cplusplus

#include "cmake/test_registry.h"

#include <QtTest/qtest.h>

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static int briskoTestMain_##TestObject(int argc, char *argv[]) \
    { \
        TESTLIB_SELFCOVERAGE_START(#TestObject) \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    static const brisko_test::Registration briskoTestRegistration_##TestObject(#TestObject, &briskoTestMain_##TestObject);

#endif
