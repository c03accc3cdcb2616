#!/usr/bin/env python3
"""Reads a burn-in report folder as its users do: report.json validated
against its JSON Schema and checked for counts that agree with each other,
report.xml parsed as JUnit (one test case per port, a failure exactly where
the port failed), report.html present. Prints the counts as name=value
lines (run.NAME, port.N.NAME) for the test to compare; exits 1 on any fault.
Usage: check_report.py DIR SCHEMA"""
import json
import sys
import xml.etree.ElementTree as ET

import jsonschema

KINDS = ["positive", "transmit_timeouts", "receive_timeouts", "bad_answers", "naks",
         "other_errors"]


def fail(message):
    print("check_report: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    folder, schema_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(folder + "/report.json", encoding="utf-8") as f:
        report = json.load(f)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
        jsonschema.validate(report, schema, cls=jsonschema.Draft202012Validator)
    except jsonschema.ValidationError as error:
        fail("report.json against its schema: " + error.message)

    for port in report["ports"]:
        n = port["port"]
        negative = sum(port[k] for k in KINDS[1:])
        if port["negative"] != negative:
            fail(f"port {n}: negative {port['negative']} is not the sum of its kinds {negative}")
        if port["requests"] != port["positive"] + port["negative"]:
            fail(f"port {n}: requests is not positive + negative")
        if sum(port["results"].values()) != port["requests"]:
            fail(f"port {n}: the results by code do not add up to the requests")
        by_code = {int(code): count for code, count in port["results"].items()}
        for code, kind in ((0, "positive"), (20, "transmit_timeouts"), (21, "receive_timeouts"),
                           (23, "bad_answers"), (24, "naks")):
            if by_code.get(code, 0) != port[kind]:
                fail(f"port {n}: result {code} counted {by_code.get(code, 0)}, {kind} {port[kind]}")
        if port["answer_ms"]["count"] != port["requests"]:
            fail(f"port {n}: {port['answer_ms']['count']} answer times for {port['requests']}")
        if sum(b["count"] for b in port["answer_histogram"]) != port["requests"]:
            fail(f"port {n}: the answer histogram does not add up to the requests")
        times = port["answer_ms"]
        if not times["min"] <= times["median"] <= times["p95"] <= times["p99"] <= times["max"]:
            fail(f"port {n}: answer times out of order: {times}")
        for kind in KINDS + ["receipts_printed", "receipts_failed"]:
            total = sum(b[kind] for b in port["minutes"]["buckets"])
            if total != port[kind]:
                fail(f"port {n}: the minutes add up to {total} {kind}, not {port[kind]}")
        entries = port["status_timeline"]["entries"]
        if port["positive"] and len(entries) + port["status_timeline"]["omitted"] != \
                port["status_changes"] + 1:
            fail(f"port {n}: the status timeline holds not every change and the first status")
        if (port["verdict"] == "failed") != bool(port["verdict_reason"]):
            fail(f"port {n}: a verdict reason where it passed, or none where it failed")

    tree = ET.parse(folder + "/report.xml")
    root = tree.getroot()
    if root.tag != "testsuites":
        fail("report.xml: the root is <" + root.tag + ">, not <testsuites>")
    cases = root.findall("./testsuite/testcase")
    if len(cases) != len(report["ports"]):
        fail(f"report.xml: {len(cases)} test cases for {len(report['ports'])} ports")
    failures = 0
    for case, port in zip(cases, report["ports"]):
        if not case.get("name", "").startswith(f"COM{port['port']} "):
            fail(f"report.xml: test case {case.get('name')} for port {port['port']}")
        failed = case.find("failure") is not None
        failures += failed
        if failed != (port["verdict"] == "failed"):
            fail(f"report.xml: port {port['port']} failed there: {failed}, verdict "
                 f"{port['verdict']}")
    suite = root.find("testsuite")
    if int(suite.get("tests")) != len(cases) or int(suite.get("failures")) != failures:
        fail("report.xml: the suite's counts differ from its test cases")

    with open(folder + "/report.html", encoding="utf-8") as f:
        if "<html" not in f.read():
            fail("report.html is no page")

    for name in ("source", "verdict", "interrupted", "interrupted_by", "duration_seconds"):
        print(f"run.{name}={report[name]}")
    print(f"run.ports={len(report['ports'])}")
    for port in report["ports"]:
        n = port["port"]
        for name, value in port.items():
            if isinstance(value, (int, float, str)) or value is None:
                print(f"port.{n}.{name}={value}".replace("\n", " "))
        for code, count in port["results"].items():
            print(f"port.{n}.result.{code}={count}")
        print(f"port.{n}.answer_ms.max={port['answer_ms']['max']}")
        print(f"port.{n}.status_entries={len(port['status_timeline']['entries'])}")


main()
