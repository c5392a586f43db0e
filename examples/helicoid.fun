# A helicoid: a line turning steadily as it climbs, two turns
v*cos(u)
v*sin(u)
0.08*u-0.5
0.000000
12.566371
-0.700000
0.700000
40
80
