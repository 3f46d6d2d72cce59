#pragma once
#ifdef __cplusplus
#include <QSignalSpy>
#include <QTest>
#endif
