// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The control of support/FailingThreads.cpp for a test executable linked
// with it: pthread_create fails with EAGAIN from its call numbered `call`
// on (counted from 1 since this call; 0: none fails).

extern "C" {
void MultiplesFailThreadsFrom(long call);
// The pthread_create calls counted since the last MultiplesFailThreadsFrom.
long MultiplesThreadCalls();
}
