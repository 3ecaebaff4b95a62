@echo off
rem Monday batch, chosen by kav
echo Today is Monday.
